"""The type stubs describe the module as it is."""

import ast
import inspect
import os
import re

import tarquel

STUBS = os.path.join(os.path.dirname(__file__), "..", "tarquel.pyi")


def stub_tree():
    with open(STUBS, encoding="utf-8") as f:
        return ast.parse(f.read())


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_module_names_match():
    tree = stub_tree()
    stubbed = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    actual = {n for n in public(dir(tarquel)) if not inspect.ismodule(getattr(tarquel, n))}
    assert stubbed == actual


def test_class_members_and_parameters_match():
    (cls,) = [n for n in stub_tree().body if isinstance(n, ast.ClassDef) and n.name == "Tarquel"]
    stubbed = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            stubbed.setdefault(node.name, [a.arg for a in node.args.args[1:]])
        elif isinstance(node, ast.AnnAssign):
            stubbed[node.target.id] = None
    assert public(stubbed) == public(dir(tarquel.Tarquel))
    for name, params in stubbed.items():
        if params is None or name.startswith("_") or isinstance(getattr(tarquel.Tarquel, name), property):
            continue
        # pybind11 writes the signature as the first line of the docstring.
        signature = getattr(tarquel.Tarquel, name).__doc__.splitlines()[0]
        actual = re.findall(r"(\w+): ", signature[signature.index("(") :])
        assert actual[1:] == params, name
