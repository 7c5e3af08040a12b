#!/usr/bin/env bash
# The README's two commands on a machine without make: they bring the build packages (make among
# them) through scripts/install-deps.sh and then run the Makefile's target; where make is there,
# they run it at once. apt-get, sudo, dpkg-query and make are stand-ins that record their calls,
# on a PATH that holds nothing else but a few basic tools. Argument: the source folder.
set -uo pipefail
source=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

commands=$(awk '/^## The two commands/ { on = 1 } on && /^```sh/ { block = 1; next } block && /^```/ { exit } block' \
  "$source/README.md" | sed 's/ *#.*//')
[ "$commands" = $'./kavo.sh run\n./kavo.sh test' ] || fail "the README's two commands are not ./kavo.sh run and ./kavo.sh test: $commands"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir -p "$bin"
for tool in bash env dirname grep id cat; do
  ln -s "$(command -v "$tool")" "$bin/$tool" || fail "no $tool"
done
calls=$scratch/calls
# make as build-essential brings it: a stand-in that records its arguments.
cat > "$scratch/make" <<STUB
#!$(command -v bash)
echo "make \$*" >> "$calls"
STUB
cat > "$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
exit 1
STUB
cat > "$bin/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
cat > "$bin/apt-get" <<STUB
#!$(command -v bash)
echo "apt-get \$*" >> "$calls"
case " \$* " in
  *" build-essential "*) $(command -v cp) "$scratch/make" "$bin/make"; $(command -v chmod) +x "$bin/make" ;;
esac
STUB
chmod +x "$bin"/*

for target in run test; do
  rm -f "$bin/make" "$calls"
  (cd "$scratch" && PATH=$bin "$source/kavo.sh" "$target" >/dev/null) || fail "./kavo.sh $target failed without make"
  grep -q '^apt-get install .* build-essential ' "$calls" || fail "./kavo.sh $target installed no build packages: $(cat "$calls")"
  [ "$(tail -n 1 "$calls")" = "make $target" ] || fail "./kavo.sh $target did not end in make $target: $(cat "$calls")"
  # With make there, nothing is installed before it.
  rm -f "$calls"
  (cd "$scratch" && PATH=$bin "$source/kavo.sh" "$target" JOBS=2) || fail "./kavo.sh $target failed with make"
  [ "$(cat "$calls")" = "make $target JOBS=2" ] || fail "./kavo.sh $target with make: $(cat "$calls")"
done
echo "the README's commands install make where it is missing, then run it"
