// namespace commented { is not declared
#include "platform/wire.h"

namespace glim_viewer {
namespace alias = glim::platform::wire;
using namespace glim::platform;

const char* const kFilter = "image/*";
const char kOpen = '{';

namespace between {
int hidden() { return 0; }
} // namespace between
const char* const kQuoted = "namespace quoted { \" {";

namespace parse {
int depth() { return kOpen == '{' ? 1 : 0; }
} // namespace parse

namespace {
namespace scratch {
int local() { return 2; }
} // namespace scratch
} // namespace

/* a closing mark after the filter above: */
namespace extra {
int more() { return 3; }
} // namespace extra

const char* const kScript = R"JS(
    document.title = "{";
    namespace raw_text {
)JS";

} // namespace glim_viewer

namespace reader_helpers {
int help() { return 4; }
} // namespace reader_helpers
