#!/usr/bin/python3
"""Checks cedev's --json output against its schema in docs/json/.

  json_schema_check.py SCHEMA [OUTPUT]   each line of OUTPUT (a file, else standard input) a JSON
                                         document that SCHEMA must accept
  json_schema_check.py --lint DIR        every schema in DIR is valid draft 2020-12, and each of its
                                         fields has a type and a description

Prints one line a fault and exits 1 on any; exits 0 when all is well.
"""
import json
import pathlib
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def validator(path):
    schema = load(path)
    jsonschema.Draft202012Validator.check_schema(schema)
    # the shared definitions (common.schema.json) are found beside the schema
    resolver = jsonschema.RefResolver(base_uri=pathlib.Path(path).resolve().as_uri(), referrer=schema)
    return jsonschema.Draft202012Validator(schema, resolver=resolver)


def check_output(schema_path, output):
    check = validator(schema_path)
    faults = []
    lines = [line for line in output.split("\n") if line.strip()]
    if not lines:
        faults.append("no JSON document in the output")
    for number, line in enumerate(lines, 1):
        try:
            document = json.loads(line)
        except json.JSONDecodeError as error:
            faults.append(f"line {number}: not JSON: {error}")
            continue
        for error in sorted(check.iter_errors(document), key=lambda e: list(e.absolute_path)):
            where = "/".join(str(part) for part in error.absolute_path) or "(document)"
            faults.append(f"line {number}: {where}: {error.message}")
    return faults


# constraints on fields described elsewhere, not fields of their own
CONDITIONS = ("if", "then", "else", "allOf", "not")


def undocumented(node, where):
    """Fields (entries of "properties") without a description, or without a type of some kind."""
    faults = []
    if isinstance(node, dict):
        for name, field in node.get("properties", {}).items():
            place = f"{where}/{name}"
            if "description" not in field and "$ref" not in field:
                faults.append(f"{place}: no description")
            if not any(key in field for key in ("type", "$ref", "oneOf", "const", "enum")):
                faults.append(f"{place}: no type")
        for key, child in node.items():
            if key in CONDITIONS:
                continue
            faults += undocumented(child, f"{where}/{key}" if key != "properties" else where)
    elif isinstance(node, list):
        for child in node:
            faults += undocumented(child, where)
    return faults


def lint(folder):
    faults = []
    schemas = sorted(pathlib.Path(folder).glob("*.schema.json"))
    if not schemas:
        faults.append(f"no schemas in {folder}")
    for path in schemas:
        try:
            validator(path)
        except (jsonschema.SchemaError, json.JSONDecodeError) as error:
            faults.append(f"{path.name}: not a valid schema: {error}")
            continue
        faults += [f"{path.name}: {fault}" for fault in undocumented(load(path), "")]
    return faults


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--lint":
        faults = lint(sys.argv[2])
    elif len(sys.argv) == 2:
        faults = check_output(sys.argv[1], sys.stdin.read())
    elif len(sys.argv) == 3 and not sys.argv[1].startswith("--"):
        with open(sys.argv[2], encoding="utf-8") as f:
            faults = check_output(sys.argv[1], f.read())
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
