// A shared library standing where a JRE keeps its JVM, without the JVM's
// entry point.
extern "C" int qvNotAJvm() { return 0; }
