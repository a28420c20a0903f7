// Boost.URL is used header-only: its sources are compiled here, once for the agent.
#include <boost/url/src.hpp>
