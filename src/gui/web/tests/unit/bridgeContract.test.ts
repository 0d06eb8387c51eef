// The page against bridge_contract.json, from which the back end registers its side: a name on
// one side only is a call that fails or a report that is lost.
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { API_METHODS } from '../../src/api';
import bridge from '../../src/bridge_contract.json';
import { installPageFunctions } from '../../src/pageFunctions';

const SRC = fileURLToPath(new URL('../../src/', import.meta.url));
const sorted = (names: Iterable<string>) => [...names].sort();

/** A parameter's type as the contract names its kind: a list of anything is an "array". */
function kindOf(type: ts.TypeNode | undefined, source: ts.SourceFile): string {
  if (!type) return 'unknown';
  const inner = ts.isTypeOperatorNode(type) && type.operator === ts.SyntaxKind.ReadonlyKeyword ? type.type : type;
  return ts.isArrayTypeNode(inner) ? 'array' : type.getText(source);
}

/** ScriptApi's methods with their parameters in the contract's notation ("string", "boolean?", "array"). */
function typedMethods(): Record<string, string[]> {
  const source = ts.createSourceFile('contract.ts', readFileSync(`${SRC}contract.ts`, 'utf8'), ts.ScriptTarget.Latest, true);
  const api = source.statements.find(
    (statement): statement is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(statement) && statement.name.text === 'ScriptApi',
  );
  const methods: Record<string, string[]> = {};
  for (const member of api?.members ?? []) {
    if (!ts.isPropertySignature(member) || !member.type || !ts.isFunctionTypeNode(member.type)) continue;
    methods[member.name.getText(source)] = member.type.parameters.map(
      (parameter) => `${kindOf(parameter.type, source)}${parameter.questionToken ? '?' : ''}`,
    );
  }
  return methods;
}

/** Every method name that the page's code hands to call() or a has(), or looks up in state.methods. */
function methodsUsed(): Set<string> {
  const used = new Set<string>();
  const files = readdirSync(SRC, { recursive: true, encoding: 'utf8' }).filter((file) => /\.tsx?$/.test(file));
  for (const file of files) {
    const code = readFileSync(`${SRC}${file}`, 'utf8');
    for (const match of code.matchAll(/(?:\bcall\(api, |\bhas\((?:api, )?|methods\.includes\()'(\w+)'/g)) used.add(match[1]!);
  }
  return used;
}

describe('the bridge contract', () => {
  it('lists exactly the page functions that the page installs', () => {
    const target: Record<string, unknown> = {};
    installPageFunctions(target, () => {}, { folderArrived: () => {} });
    expect(sorted(Object.keys(target))).toEqual(sorted(Object.keys(bridge.page_functions)));
  });

  it('lists exactly the methods of the page’s typed API, with the same arguments', () => {
    expect(typedMethods()).toEqual(bridge.methods);
    expect(sorted(API_METHODS)).toEqual(sorted(Object.keys(bridge.methods)));
  });

  it('has every method that the page calls', () => {
    const used = methodsUsed();
    // The scan sees the calls; a scan that finds none has lost its way.
    expect(used).toContain('start_extraction');
    expect([...used].filter((method) => !(method in bridge.methods))).toEqual([]);
  });
});
