/* A program that imports RunChecks from the DLL host (bind_host_dll.dll)
   and runs it: the DLL, not the program, is what gets bound. */
__declspec(dllimport) int __stdcall RunChecks(void);

int main(void) { return RunChecks(); }
