// Larger pipe buffers on the job's input and output: with the default
// 64 KiB a page crosses each pipe in hundreds of small steps, each a wake-up
// of the process on the other side.
#pragma once

// When fd is a pipe, asks for the largest buffer the system grants (up to
// 1 MiB).  Anything else, or a refusal, leaves fd as it is.
void EnlargePipe(int fd);
