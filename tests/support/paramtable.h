#pragma once
// Puts the parameter table back into its state at process start, so tests do not see each
// other's parameters.
namespace vornvtest {

// Every record default-constructed (invalid value, empty texts and lists, numbers 0), under
// paramMutex; also puts the real "ShareMem" segment back in place for the #9996 reads.
void resetParamTable();

} // namespace vornvtest
