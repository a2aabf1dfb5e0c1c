#pragma once

namespace glim::platform {
namespace wire {
int version();
} // namespace wire
} // namespace glim::platform

namespace Ui {
class Form;
}
