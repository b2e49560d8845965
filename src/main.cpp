/*
 * Hands control to ulmio::lib::run and returns its result as the exit status.
 */
#include "lib/run.h"

int main() { return ulmio::lib::run(); }
