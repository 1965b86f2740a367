#pragma once

// The folder of the running program, under which skins and companion
// programs are found.

// Writes the folder of the running program's file, without a trailing
// separator, into out (256 bytes) and returns 1. Returns 0 and leaves out
// unchanged when the file name has no separator, has its only one at the
// very start, or does not fit in 255 characters.
int GetModuleDirectory(char* out);

// The same rule applied to a given file name ('/' or '\' separate folders).
int ModuleDirectoryOf(const char* fileName, char* out);
