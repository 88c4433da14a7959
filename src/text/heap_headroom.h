#pragma once

// Keeps a few megabytes of freed heap memory for reuse instead of handing it
// back to the system at once. Decoding a message makes and drops strings of
// tens to hundreds of kilobytes in quick succession; with the C library's
// default (128 KB kept), every round returns that memory and faults it in
// again page by page, which costs more than the decoding itself on machines
// where a page fault is slow (virtual machines). Call once, early in main().
void keepHeapHeadroom();
