// Until the host mouse is built it stays at the origin with no button down.
#include "host/host.h"

std::atomic<int32_t> HostMouseX;
std::atomic<int32_t> HostMouseY;
std::atomic<uint32_t> HostMouseButtons;
