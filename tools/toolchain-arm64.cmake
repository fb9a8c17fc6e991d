# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds for 64-bit ARM (a Raspberry Pi under Raspberry Pi OS or Debian) on a
# Debian amd64 machine, against Debian's arm64 packages installed beside the
# machine's own (multiarch: no sysroot). Qt's arm64 CMake files name the
# machine's own moc, uic, rcc and lrelease. What the build and CTest run of
# the programs built here goes through the emulator.
#   cmake -S . -B build-arm64 --toolchain tools/toolchain-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
