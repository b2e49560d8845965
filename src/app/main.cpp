#include "app/run.h"

int main() { return ulmio::app::run(); }
