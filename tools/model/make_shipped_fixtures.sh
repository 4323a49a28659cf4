#!/usr/bin/env bash
# Regenerates the PyTorch outputs the engine tests compare the shipped models
# with. Run after replacing resources/vell1.json or resources/vell2.json.
set -euo pipefail
cd "$(dirname "$0")/../.."
fixtures=tests/model/fixtures
/usr/bin/python3 tools/model/pytorch_reference.py signal --seed 11 --length 4096 --peak 1.0 "$fixtures/shipped_input.txt"
for model in vell1 vell2; do
    /usr/bin/python3 tools/model/pytorch_reference.py run "resources/$model.json" "$fixtures/shipped_input.txt" "$fixtures/${model}_expected.txt"
done
