#pragma once

// Bytes to and from blank-separated hexadecimal text, as the settings
// program shows keyword bytes and the device library stores them.

#include "WinTypes.h"

// Reads blank-separated hexadecimal tokens from the first `length` characters
// of `text` (or up to its NUL) into `out`, one byte per token of one or two
// characters. A token that is not hexadecimal keeps its byte as it was but is
// counted; an empty token (two blanks in a row) is skipped; a token of three
// or more characters ends the walk, and so does a full output (`outSize`
// bytes). Returns the number of bytes counted.
int HexTextToBytes(int length, const char* text, win::BYTE* out, int outSize);

// Writes the bytes as upper-case hexadecimal pairs, blank-separated when
// `separate` is TRUE. Returns the text's length plus 1; 0 (and an empty text
// when there is room for it) when the text would not fit into `outSize` bytes.
// Room needed: 2n+1 bytes, or 3n when separated (1 for no bytes).
int BytesToHexText(const win::BYTE* data, int count, char* out, int outSize, win::BOOL separate);

// Whether the text is blank-separated hexadecimal bytes as HexTextToBytes
// reads them without loss: every token one or two hex digits (blanks alone
// count as no bytes). "0D 0A" is; "ZZ 0G" and "123" are not.
bool IsHexByteText(const char* text, int length);
