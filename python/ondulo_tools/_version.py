"""The version of ondulo and ondulo_tools: the one place it is written. The
package metadata reads it from here when the wheel is built."""

__version__ = "0.2.0"
