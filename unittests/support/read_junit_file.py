"""Reads JUnit files back with junitparser and prints what the tests check.

Usage: read_junit_file.py FILE...
Prints one JSON line per file: its suites, each with its counts, time and timestamp, and per case
its name, time, results (kind, type, message, text) and captured output.
"""
import json
import sys

from junitparser import JUnitXml, TestSuite

for path in sys.argv[1:]:
    document = JUnitXml.fromfile(path)
    suites = [document] if isinstance(document, TestSuite) else list(document)
    read = []
    for suite in suites:
        cases = []
        for case in suite:
            results = [{"kind": type(r).__name__, "type": r.type, "message": r.message, "text": r.text}
                       for r in case.result]
            cases.append({"classname": case.classname, "name": case.name, "time": case.time,
                          "results": results, "system_out": case.system_out})
        read.append({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                     "errors": suite.errors, "skipped": suite.skipped, "time": suite.time,
                     "timestamp": suite.timestamp, "cases": cases})
    print(json.dumps(read))
