#pragma once
// The endpoint's test support under its former name, for the tests that still include it.
#include "mcp/testing/endpoint.hpp"
