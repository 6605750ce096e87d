// The shared libraries are made of whole module archives; this file gives CMake a source.
