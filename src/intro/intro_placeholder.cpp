// Keeps the intro library non-empty while its parts are being written.
