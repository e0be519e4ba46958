// Reader of the "P6" header in front of every page of the input.
#pragma once

#include "input_stream.h"

// Consumes one PPM header and leaves the stream at the page's first pixel
// byte.  Returns 0 for a header, 1 when the input ended before its first
// byte (no more pages), -1 for a malformed or truncated header.
int ReadPpmHeader(InputStream& fpInput);
