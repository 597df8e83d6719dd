// Setting the system metrics for a session (the script's header lines).
#pragma once

#include <string>

namespace kv {
// NAME as Windows spells it (SM_CYMENU ...). False for an unknown name.
bool SetMetric(const std::string& name, int value);
void ResetMetrics();
}  // namespace kv
