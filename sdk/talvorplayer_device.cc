// What the player tells the service about the machine it runs on: the
// product name from DMI, an identifier derived from the machine ID, the
// kernel version and the host application's name.

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "player_instance.h"

namespace {

// The application part of the keyed hash: the same machine gives other
// programs other identifiers, and the machine ID cannot be read back.
constexpr char kDeviceIdApplication[] = "talvor-player-device-id";

std::string FirstLine(const char* path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// Copies `text` cut to 255 bytes.
void CopyText(char (&field)[PlayerInstance::kTextSize], const std::string& text) {
  const size_t length = std::min(text.size(), sizeof(field) - 1);
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

std::string KernelVersionText(const char* release) {
  long numbers[3] = {0, 0, 0};
  const char* p = release != nullptr ? release : "";
  for (long& number : numbers) {
    if (*p < '0' || *p > '9') {
      break;
    }
    char* end = nullptr;
    number = strtol(p, &end, 10);
    p = end;
    if (*p != '.') {
      break;
    }
    ++p;
  }
  char text[64];
  snprintf(text, sizeof(text), "%ld.%ld.%ld", numbers[0], numbers[1], numbers[2]);
  return text;
}

std::string DeviceIdFromMachineId(const std::string& machine_id) {
  if (machine_id.empty()) {
    return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digest_length = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, machine_id.data(), machine_id.size(),
                reinterpret_cast<const unsigned char*>(kDeviceIdApplication),
                strlen(kDeviceIdApplication), digest, sizeof(digest), &digest_length) == nullptr) {
    return {};
  }
  // 128 bits, written as 32 hex digits like the machine ID itself.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (size_t i = 0; i < 16 && i < digest_length; ++i) {
    id += kHex[digest[i] >> 4];
    id += kHex[digest[i] & 0xf];
  }
  return id;
}

void FillDeviceInfo(PlayerInstance* instance) {
  CopyText(instance->model, FirstLine("/sys/class/dmi/id/product_name"));
  CopyText(instance->device_id, DeviceIdFromMachineId(FirstLine("/etc/machine-id")));
  utsname names = {};
  CopyText(instance->os_version, KernelVersionText(uname(&names) == 0 ? names.release : ""));
  QString bundle = QGuiApplication::desktopFileName();
  if (bundle.isEmpty()) {
    bundle = QCoreApplication::applicationName();
  }
  CopyText(instance->bundle_identifier, bundle.toStdString());
}
