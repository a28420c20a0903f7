// Boost.JSON is used header-only: its sources are compiled here, once, for the request reader.
#include <boost/json/src.hpp>
