// A source for targets that have none of their own: the shared libraries (made of whole
// module archives), a module still being written, and the program that makes the test
// framework's precompiled header.
