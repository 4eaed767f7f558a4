#!/bin/sh
# This example collects no coverage.
exit 0
