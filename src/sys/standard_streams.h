#pragma once
// The three standard descriptors, made safe before the program opens a file.
//
// A program started with one of them closed (`>&-` in a cron line or a
// service manager) would hand that number to the first file it opens, and
// console text would then land in a results file or a history log. Opening
// /dev/null on every closed one first keeps the numbers 0, 1 and 2 taken.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. False
// when one of them could not be filled: the program must then not go on.
bool ensure_standard_streams_open();
