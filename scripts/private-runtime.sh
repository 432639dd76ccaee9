# Sourced by scripts/run, scripts/test and scripts/bench: a private runtime folder (mode 0700), so Qt has
# one of its own and says nothing about it at start. The folder is removed by remove_private_runtime.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "${XDG_RUNTIME_DIR}" ] || [ ! -O "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-runtime.XXXXXX")
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  own_runtime=$XDG_RUNTIME_DIR
fi
remove_private_runtime() {
  if [ -n "${own_runtime:-}" ]; then rm -rf "$own_runtime"; fi
}
