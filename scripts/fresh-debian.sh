#!/usr/bin/env bash
# Runs the README's two commands on a fresh Debian 12, as a user would: makes a root with debootstrap (minbase,
# plus sudo, git and the certificates, as a desktop install brings them, and no make), clones this repository's
# current branch into it with ../shared beside it, and there, as a normal user with sudo and with no LANG, runs
# `make test`, then `make run` under Xvfb, and takes a screenshot of the window. Prints each step's time and
# the result. Not part of make test: it takes an hour or more.
#
#   sudo scripts/fresh-debian.sh [work folder]     (default: /tmp/kelvor-fresh-debian; JOBS=3 by default)
#
# KEEP_ROOT=1 takes the root of an earlier run again, with the packages that it installed, and only clones
# the repository anew: a quicker second round after a mend, which no longer shows a fresh machine's first run.
#
# Needs root, debootstrap and user namespaces. The root takes the Debian mirror of this machine's apt, and the
# machine's own extra certificates and npm settings (a proxy's CA), which are the machine's and not the project's.
# The commands run in a mount namespace of their own whose root is the new one (pivot_root, not chroot: inside
# a chroot the kernel refuses the user namespaces that the tests make as a normal user), so every mount it makes
# goes when it ends, and in a process namespace of its own, so that no process of it outlives it. The work
# folder stays, with the log (run.log) and the screenshot (window.png).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/kelvor-fresh-debian}
jobs=${JOBS:-3}
user=dev
suite=bookworm

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: run as root (debootstrap and the mounts need it)" >&2; exit 1; }
mkdir -p "$work"
exec > >(tee -a "$work/run.log") 2>&1
start=$(date +%s)
step() { echo "=== $(date -u +%H:%M:%S) (+$(( $(date +%s) - start ))s) $*"; }

# 1. The mirror of this machine's apt: the first Debian URI of its sources.
mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } \
    | sed -n -e 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)[[:space:]]*$/\1/p' \
        -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\/debian\)[[:space:]].*/\2/p' | head -n 1)
[ -n "$mirror" ] || { echo "fresh-debian: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }

# 2. A fresh root, unless an earlier one is taken again.
root=$work/root
projects=$root/home/$user/projects
if [ "${KEEP_ROOT:-}" = 1 ] && [ -d "$projects" ]; then
    step "taking the root of an earlier run again"
    rm -rf "$projects" "$root/home/$user/status.txt" "$root/home/$user/window.png" "$root/home/$user/run.log"
else
    if [ -e "$root" ]; then
        step "removing the root of an earlier run"
        rm -rf --one-file-system "$root"
    fi
    step "debootstrap $suite from $mirror"
    debootstrap --variant=minbase --include=sudo,git,ca-certificates "$suite" "$root" "$mirror" >"$work/debootstrap.log"
    # The machine's apt sources (updates and security too), name server, extra certificates and npm settings.
    rm -f "$root/etc/apt/sources.list"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$file" ] || cp "$file" "$root$file"
    done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
        cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
        chroot "$root" update-ca-certificates >/dev/null
    fi
    [ ! -f /etc/npmrc ] || cp /etc/npmrc "$root/etc/npmrc"
    [ -x "$root/usr/bin/make" ] && { echo "fresh-debian: the fresh root has make already" >&2; exit 1; }

    # 3. A normal user who may use sudo, with the repository and ../shared in a folder of theirs.
    chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
    chmod 440 "$root/etc/sudoers.d/$user"
fi
branch=$(git -C "$here" rev-parse --abbrev-ref HEAD)
git clone --quiet --branch "$branch" "$here" "$projects/kelvor"
step "cloned $branch ($(git -C "$projects/kelvor" rev-parse --short HEAD)) into $projects/kelvor"
cp -r "$here/../shared" "$projects/shared"
chroot "$root" chown -R "$user:$user" "/home/$user"

# 4. The user's commands in the new root, with no LANG: `make test`, then `make run` under Xvfb with a
#    screenshot once its window shows. What each ended with goes to ~/status.txt in the root.
cat >"$root/home/$user/commands.sh" <<'EOF'
#!/bin/bash
cd ~/projects/kelvor
command -v make >/dev/null && echo "make is there before the install" || echo "make: command not found, as expected"
scripts/install-deps.sh
echo "install-deps: $?" >~/status.txt
make test
echo "make test: $?" >>~/status.txt
Xvfb :71 -screen 0 1280x800x24 -nolisten tcp &
export DISPLAY=:71
# xdotool gives up at once on a display that is not there yet: wait for the server to answer first.
for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
make run >~/run.log 2>&1 &
if timeout 600 xdotool search --sync --onlyvisible --name '^Kelvor$' >/dev/null 2>&1; then
    sleep 10 # the page inside the window draws after the window maps
    import -window root ~/window.png
    echo "make run: window shown" >>~/status.txt
else
    echo "make run: no window within ten minutes" >>~/status.txt
fi
# The namespace's end ends Xvfb and Kelvor.
EOF
chmod 755 "$root/home/$user/commands.sh"

step "running the README's commands as $user, with no LANG, JOBS=$jobs"
unshare --mount --pid --fork --propagation private /bin/bash -euo pipefail -c '
    root=$1 user=$2 jobs=$3
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    cd "$root"
    mkdir -p old-root
    pivot_root . old-root
    umount -l /old-root
    rmdir /old-root
    exec runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
        PATH=/usr/local/bin:/usr/bin:/bin JOBS="$jobs" TERM=dumb "/home/$user/commands.sh"
' fresh-debian "$root" "$user" "$jobs" || true

# 5. The result.
step "done"
cat "$root/home/$user/status.txt" 2>/dev/null || echo "no status: the commands did not run"
[ ! -f "$root/home/$user/window.png" ] || cp "$root/home/$user/window.png" "$work/window.png"
[ ! -f "$root/home/$user/run.log" ] || cp "$root/home/$user/run.log" "$work/make-run.log"
echo "took $(( ($(date +%s) - start) / 60 )) minutes; log $work/run.log, screenshot $work/window.png"
grep -q "make test: 0" "$root/home/$user/status.txt" && grep -q "window shown" "$root/home/$user/status.txt"
