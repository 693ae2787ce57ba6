#!/bin/sh
# Installs every Debian package Lorandix needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already installed.
set -eu

packages="
  build-essential cmake pkg-config
  libvtk9-dev libopenmesh-dev libx11-dev
  libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcgal-dev libeigen3-dev
  pybind11-dev python3-dev python3-numpy python3-vtk9 python3-pytest
  python3-tqdm
  xvfb xauth
  python3-meshio
  python3-dask python3-distributed python3-pandas snakemake
  python3-hypothesis
"

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
else
  sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
# shellcheck disable=SC2086
$sudo apt-get install -y --no-install-recommends $packages
