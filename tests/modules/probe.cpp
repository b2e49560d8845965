// Includes one module's public header; whether it builds shows whether the header is visible.
#include PROBE_HEADER

int main() { return 0; }
