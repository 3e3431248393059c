/* A 64-bit program (PE32+) with no imports, which run must refuse before
   it starts anything. */
int HostEntry(void) { return 0; }
