#pragma once

// The MD5 digest (RFC 1321) of the file at `path` into `output`. Returns 0, or 1 when the
// file cannot be opened. A read error ends the input like the end of the file.
int md5_file(const char* path, unsigned char output[16]);
