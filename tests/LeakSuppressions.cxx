// The leak checker's built-in suppressions for every test program. The
// suites' runs get lsan.supp through their environment, but listing a suite's
// tests (which ctest does before it runs them) starts the program without it,
// and OpenMesh keeps the targets of its message streams for the life of the
// process once they are connected.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libOpenMesh\n";
}
