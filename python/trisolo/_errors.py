"""The errors of trisolo, every one under trisolo.Error; the C++ core raises them."""
import builtins


class Error(Exception):
    """The base of every error trisolo raises."""


class IllegalMoveError(Error, ValueError):
    """A move on a taken cell, or when nobody is to move (the game is over)."""


class FileError(Error, OSError):
    """A data file that could not be read or written. `errno` and `filename` are set where
    there are such; str() is the whole message, in the words of trisolo-tools."""

    def __str__(self):
        return str(self.strerror)


class FileNotFoundError(FileError, builtins.FileNotFoundError):
    """No data file there (or, for a save, no folder)."""


class PermissionError(FileError, builtins.PermissionError):
    """The file or its folder may not be read or written, or the name goes through a symbolic
    link of another user, which is not followed."""


class FileLockedError(FileError):
    """Another run holds the data file (its lock, FILE.lock), or the lock file cannot serve; the
    message names the remedy."""


class DamagedFileError(Error):
    """A data file whose record at byte `offset` breaks the file's rules (`reason`); `records`
    were read before it, and `table` holds them (None where there is no such table)."""

    def __init__(self, message, filename, offset, reason, records, table):
        super().__init__(message)
        self.filename = filename
        self.offset = offset
        self.reason = reason
        self.records = records
        self.table = table
