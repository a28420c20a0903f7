#pragma once
// Results and errors as values: the header-only type of the platform layer, so the agent links
// nothing of the server.
#include "platform/core/result.hpp"

namespace kuv_agent {

using platform::Error;
using platform::Ok;
using platform::Result;

}  // namespace kuv_agent
