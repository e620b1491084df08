#!/usr/bin/env bash
# Builds and installs ondulo into a virtual environment and runs the quickstart.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-system.sh"
python=$("$root/tools/venv.sh" "${ONDULO_PYTHON:-python3}")
"$python" "$root/examples/quickstart.py"
