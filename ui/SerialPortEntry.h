#pragma once

#include "hardware/SerialPortList.h"

#include <functional>
#include <vector>

// Lists the serial ports once, when the dialog fills its port list.
using SerialPortLister = std::function<std::vector<SerialPortEntry>()>;
