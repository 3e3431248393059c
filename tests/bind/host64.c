/* A 64-bit program (PE32+) with no imports, which run must refuse before
   it starts anything, and which a reached host starts unbound: it exits
   with 46. */
int HostEntry(void) { return 46; }
