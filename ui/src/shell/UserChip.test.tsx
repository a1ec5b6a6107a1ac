import { act, fireEvent, render, screen } from '@testing-library/react';
import { AuthStore } from '../api/authStore';
import { UserChip, userInitials } from './UserChip';

afterEach(() => AuthStore.setState({ jwt: null, user: null }));

describe('userInitials', () => {
  it.each([
    ['', ''],
    ['ada', 'A'],
    ['  ada   mary  obi ', 'AO'],
    ['Émile zola', 'ÉZ'],
  ])('%j gives %j', (name, initials) => {
    expect(userInitials(name)).toBe(initials);
  });
});

describe('UserChip', () => {
  it('shows nothing for a user without a name', () => {
    AuthStore.setState({ user: { id: 'u', firstName: ' ', lastName: null } });
    const { container } = render(<UserChip />);
    expect(container).toBeEmptyDOMElement();
  });

  it('shows the picture and falls back to the initials once it fails to load', () => {
    AuthStore.setState({ user: { id: 'u', firstName: 'Ada', lastName: 'Obi', profileImageUrl: 'https://pic.example/a.png' } });
    const { container } = render(<UserChip />);
    expect(screen.getByTitle('Signed in as Ada Obi')).toHaveTextContent('Ada Obi');
    const picture = container.querySelector('img')!;
    expect(picture).toHaveAttribute('src', 'https://pic.example/a.png');
    act(() => {
      fireEvent.error(picture);
    });
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('.topbar__avatar')).toHaveTextContent('AO');
  });
});
