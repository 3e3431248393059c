/* Exits 3: the Windows program of the canary test, whose failure must
   reach CTest through the emulator and a Python test script. */
int main(void) { return 3; }
