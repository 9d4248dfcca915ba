#include "machine/vorn1system.h"

#include "platform/notbuilt.h"

void VORN1System::statusLoop()
{
    VORNV_NOT_BUILT();
}
