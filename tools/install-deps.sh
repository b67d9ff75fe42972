#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # faster linking of the many test programs (the Makefile uses it when installed)
  lld
  # the Debian package: CPack finds the libraries it needs with dpkg-shlibdeps and file
  dpkg-dev file
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-xlrd poppler-utils
  # text conversion (iconv is in libc), fonts for rendering Latin and CJK text; "Arial" and
  # "Times New Roman" of the printed page resolve to Liberation through fontconfig
  fonts-dejavu-core fonts-wqy-microhei fonts-liberation2
  # UI layer (X itself: whether a window manager runs)
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libxcb1-dev
  # Qt's own texts (file, folder and print dialogs) in the program's languages
  qttranslations5-l10n
  # the real-display pass: an X server, a small window manager, real X input, screen read-back
  xvfb openbox xdotool imagemagick x11-utils
  # ... and its reading back of converted clips' sound and picture sizes
  ffmpeg
  # map
  libmarble-dev marble-data marble-plugins
  # playback engine
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libpulse-dev
  # user store: password hashes
  libsodium-dev
  # locale sources: tests check number handling under a comma-decimal locale
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# A comma-decimal locale (de_DE.UTF-8) for the locale-independence tests; skipped when it cannot be made.
make_comma_locale() {
  if command -v localedef >/dev/null 2>&1 && [ -e /usr/share/i18n/locales/de_DE ] &&
     ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  make_comma_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_comma_locale
