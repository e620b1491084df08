"""A sequence of layers that claims its length: the tests of the limit on
layers read its length and count the layers that a call reads."""


class Claimed:
    """A sequence that claims `length` layers, each `item` (or raising it,
    when an exception), and counts the items read."""

    def __init__(self, length, item=(1.5, 1.0)):
        self.length = length
        self.item = item
        self.reads = 0

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        if not 0 <= index < self.length:
            raise IndexError(index)
        self.reads += 1
        if isinstance(self.item, Exception):
            raise self.item
        return self.item
