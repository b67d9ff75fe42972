#!/usr/bin/env bash
# Installs the Debian packages that are missing of one of two sets:
#   tools/install-deps.sh program   what building and running the program need (make run)
#   tools/install-deps.sh [all]     that, and what the tests, benchmarks and packaging need (make test)
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

PROGRAM=(
  # toolchain; lld links faster (the Makefile uses it when installed)
  build-essential cmake ninja-build pkg-config lld
  # the program opens folders and files in the desktop's programs, and its file association
  # updates the user's MIME database
  xdg-utils shared-mime-info
  # text conversion (iconv is in libc), fonts for rendering Latin and CJK text; "Arial" and
  # "Times New Roman" of the printed page resolve to Liberation through fontconfig
  fonts-dejavu-core fonts-wqy-microhei fonts-liberation2
  # UI layer (X itself: whether a window manager runs)
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libxcb1-dev
  # Qt's own texts (file, folder and print dialogs) in the program's languages
  qttranslations5-l10n
  # map
  libmarble-dev marble-data marble-plugins
  # playback engine
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libpulse-dev
  # user store: password hashes
  libsodium-dev
)

TESTS=(
  # tests and benchmarks; the export tests read workbooks and PDF files back
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-xlrd poppler-utils
  # the Debian package: its library dependencies found by dpkg-shlibdeps; lintian checks it
  dpkg-dev file lintian
  # the real-display pass: an X server, a small window manager, real X input, screen read-back
  xvfb openbox xdotool imagemagick x11-utils
  # ... and its reading back of converted clips' sound and picture sizes
  ffmpeg
  # the install test starts the menu entry as a desktop does
  libglib2.0-bin
  # locale sources: tests check number handling under a comma-decimal locale
  locales
)

case "${1:-all}" in
  program) PACKAGES=("${PROGRAM[@]}") ;;
  all) PACKAGES=("${PROGRAM[@]}" "${TESTS[@]}") ;;
  *)
    echo "usage: $0 [program|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Whoever runs this: root directly, another user through sudo when there is one. Without sudo (a
# stock Debian with a root password) the user is told what to run as root instead.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    return 127
  fi
}

# A comma-decimal locale (de_DE.UTF-8) for the tests' locale-independence checks; skipped when it
# cannot be made.
make_comma_locale() {
  if [ "${1:-all}" = all ] && command -v localedef >/dev/null 2>&1 && [ -e /usr/share/i18n/locales/de_DE ] &&
     ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  make_comma_locale "${1:-all}"
  exit 0
fi

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
  echo "These Debian packages are missing and there is no sudo to install them with:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them as root (su -), then run this again:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
# Named before sudo asks for a password.
echo "Installing: ${missing[*]}"
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_comma_locale "${1:-all}"
