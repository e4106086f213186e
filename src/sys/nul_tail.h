#pragma once
// NUL bytes at the end of a file. Some filesystems show them after a power
// failure or a crash in place of appended writes they had not finished: the
// file's length reached the disk, its bytes did not. The program never
// writes a NUL byte, so such a run is a torn end of its own, however long.
#include <sys/types.h>

// Where the text of the open file `fd` of `size` bytes ends: the offset
// after its last byte that is not NUL (0 when all are). Reads back from the
// end, kReadChunk bytes at a time, only as far as the NUL bytes go. -1 with
// errno set when a read fails (EIO when the file ends before `size`).
off_t end_before_nul_tail(int fd, off_t size);
