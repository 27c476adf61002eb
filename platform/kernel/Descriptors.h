// Descriptor tables of threads. The threads of a process share one table by
// default, and every open and close takes that table's lock: a dozen threads
// that each open and close thousands of files wait for one another there
// more than for the disk. A thread that only opens and closes files of its
// own can take a table of its own instead.
#pragma once

namespace vorn {

// Gives the calling thread a descriptor table of its own that holds only
// standard input, output and error: descriptors the thread opens from now on
// are its own, and it sees none that other threads open or hold. True when
// the thread has its own table; false when it still shares the process's
// (the system cannot make one, or a tool that watches descriptors per process
// runs the program), which works all the same, only more slowly.
//
// A thread that has its own table must not use or close a descriptor that
// another thread opened, nor hand one of its own to another thread; its
// table goes when the thread ends, closing whatever it left open.
bool TakeOwnDescriptorTable();

} // namespace vorn
