/*
 * Holds the storage behind the Machine pointer and the errorlog stream, initially null.
 */
#include "machine.h"

FILE* errorlog = nullptr;

namespace {
MachineState machine_record;
}
MachineState* Machine = &machine_record;
