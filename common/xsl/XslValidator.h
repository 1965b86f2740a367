#pragma once

// Whether a file is a usable XSL style sheet, for the device and database
// libraries' XML parser files. The file is read without network access,
// without loading DTDs and without expanding entities; imported and included
// sheets are read the same way, and only from files. Nothing is written.

// 1 when the file parses as XML and compiles as a style sheet, else 0.
int ValidateXslFile(const char* path);
